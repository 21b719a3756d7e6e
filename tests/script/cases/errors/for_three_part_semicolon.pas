var i: Integer;
for (i := 0; i < 3) do Trace('x');
