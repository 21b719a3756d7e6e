var i: Integer;
while [a] i < 2 do continue(b);
