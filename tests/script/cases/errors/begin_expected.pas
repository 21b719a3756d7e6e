// A function body must start with "begin": reported at the end of the header.
procedure P;
Trace('x');
