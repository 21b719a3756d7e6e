var i: Integer;
for [a] i := 1 to 2 do break(b);
