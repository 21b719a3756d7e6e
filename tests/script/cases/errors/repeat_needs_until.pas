var i: Integer;
repeat i := i + 1; end;
