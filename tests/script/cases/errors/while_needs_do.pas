var i: Integer;
while i < 3 i := i + 1;
