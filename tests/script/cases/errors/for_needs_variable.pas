const C = 1;
for C := 1 to 3 do Trace('x');
