var i, j: Integer;
for [a] i := 1 to 2 do
  for [a] j := 1 to 2 do Trace('x');
