# An SMTP server for tests on 127.0.0.1 only: every message it takes is
# written to the Maildir given, with the envelope in X-MailFrom and
# X-RcptTo. With a password it asks for a login (PLAIN or LOGIN, user
# "ann"). It picks a free port, writes it to the port file once it answers,
# and stops when its standard input closes.
#   smtp_sink.py MAILDIR PORTFILE [PASSWORD]
import os, socket, sys
from aiosmtpd.controller import Controller
from aiosmtpd.handlers import Mailbox
from aiosmtpd.smtp import AuthResult

maildir, portfile = sys.argv[1], sys.argv[2]
password = sys.argv[3] if len(sys.argv) > 3 else None

def authenticator(server, session, envelope, mechanism, auth_data):
    ok = auth_data.login == b'ann' and auth_data.password == password.encode()
    return AuthResult(success=ok, handled=False)

probe = socket.socket()
probe.bind(('127.0.0.1', 0))
port = probe.getsockname()[1]
probe.close()
options = {}
if password:
    options = dict(authenticator=authenticator, auth_required=True, auth_require_tls=False)
# A fixed server name: looking up this machine's own name can take seconds.
controller = Controller(Mailbox(maildir), hostname='127.0.0.1', port=port, server_hostname='sink.test', **options)
controller.start()
with open(portfile + '.part', 'w') as f:
    f.write(str(port))
os.rename(portfile + '.part', portfile)
sys.stdin.read()
controller.stop()
