var i: Integer;
case i 1: Trace('x'); end;
