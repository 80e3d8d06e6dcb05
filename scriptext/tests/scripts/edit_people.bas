' Edits the PEOPLE table of a folder through the data classes: finds the
' dBASE data source, reads every row, renames the first, adds a fourth,
' deletes the second, then asks SQL with a parameter for the later rows.
' Returns what it read, one "id:name;" per row and the counts.

' Connects to the first data source whose name holds "dBASE".
Function ConnectToDbase(c)
    Dim sources, i, dbase
    sources = c.ListDataSources()
    dbase = ""
    For i = LBound(sources) To UBound(sources)
        If dbase = "" And InStr(sources(i), "dBASE") > 0 Then dbase = sources(i)
    Next i
    ConnectToDbase = c.ConnectTo(dbase)
End Function

Function EditPeople(folder)
    Dim c, q, rs, seen, found, rows
    Set c = New Connection
    If Not ConnectToDbase(c) Then
        EditPeople = "not connected: " & c.GetErrorMessage()
        Exit Function
    End If

    Set q = New Query
    Set q.Connection = c
    q.TableName = folder & "/PEOPLE.DBF"
    Set rs = New ResultSet
    Set rs.Query = q
    If Not rs.Execute() Then
        EditPeople = "not opened: " & rs.GetErrorMessage()
        Exit Function
    End If
    seen = ""
    Do
        seen = seen & rs.GetValue("ID") & ":" & Trim(rs.GetValue("NAME")) & ";"
    Loop While rs.NextRow()

    rs.FirstRow
    rs.SetValue "NAME", "Anna"
    rs.UpdateRow
    rs.AddRow
    rs.SetValue "ID", 4
    rs.SetValue "NAME", "Dee"
    rs.SetValue "NOTES", "added by a script"
    rs.UpdateRow
    rs.CurrentRow = 2
    rs.DeleteRow
    rows = rs.NumRows()
    rs.Close

    Set q = New Query
    Set q.Connection = c
    q.SQL = "SELECT NAME FROM """ & folder & "/PEOPLE.DBF"" WHERE ID > ?low?"
    Set rs = New ResultSet
    Set rs.Query = q
    rs.SetParameter "low", 1
    found = ""
    If rs.Execute() Then
        Do
            found = found & Trim(rs.GetValue(1)) & ";"
        Loop While rs.NextRow()
    End If
    rs.Close
    c.Disconnect
    EditPeople = seen & " rows " & rows & " over 1: " & found
End Function

' Opens a table that is not there without looking at the outcome: the
' class raises its error, which ends the script.
Sub OpenMissing(folder)
    Dim c, q, rs
    Set c = New Connection
    ConnectToDbase c
    Set q = New Query
    Set q.Connection = c
    q.TableName = folder & "/MISSING.DBF"
    Set rs = New ResultSet
    Set rs.Query = q
    rs.Execute
End Sub
