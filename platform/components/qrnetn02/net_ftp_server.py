#!/usr/bin/python3
"""An FTP server for the Internet component's tests, on 127.0.0.1 only.

Serves ROOT: anonymous users may list and read it, the user "ann" with the
password "secret" may also write there. Prints the port, then serves until
its standard input closes.
"""
import logging
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import ThreadedFTPServer

logging.basicConfig(level=logging.WARNING)
ROOT = sys.argv[1]
authorizer = DummyAuthorizer()
authorizer.add_user("ann", "secret", ROOT, perm="elradfmw")
authorizer.add_anonymous(ROOT, perm="elr")
handler = FTPHandler
handler.authorizer = authorizer
handler.passive_ports = None
handler.masquerade_address = None
server = ThreadedFTPServer(("127.0.0.1", 0), handler)
threading.Thread(target=server.serve_forever, kwargs={"handle_exit": False}, daemon=True).start()
print(server.address[1], flush=True)
sys.stdin.read()
server.close_all()
