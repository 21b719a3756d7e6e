var s: String;
for s := 1 to 3 do Trace(s);
