var i: Integer;
if i then Trace('x');
