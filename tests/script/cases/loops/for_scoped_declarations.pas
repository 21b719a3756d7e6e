// Declarations in the first part of a three-part loop belong to the loop:
// the next loop may declare the same names again.
for (var i: Integer = 0, var s: String = 'a'; i < 3; i := i + 1) do
begin
  s := s + 'b';
  Trace(s);
end;
for (var i: Integer = 10, var s: String = 'z'; i < 12; i := i + 1) do
begin
  s := s + '!';
  Trace(s);
end;
var i: Integer = 99;
TraceInt(i);
