for 1 := 1 to 2 do Trace('x');
