var i: Integer;
repeat i := i + 1 until i > 3;
