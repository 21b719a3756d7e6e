var i: Integer;
for [1] i := 1 to 2 do Trace('x');
