// Appending to a String: in place where the variable owns its text, on a
// copy where another variable shares it; the right operand is read before
// the append, even when it is the variable itself.
var s, t: String;
var i: Integer;
for i := 1 to 5 do s := s + 'ab';
Trace(s);
t := s;
s := s + 'c';
Trace(t);
Trace(s);
s := 'x';
s := s + s;
Trace(s);
s := s + 'y' + s;
Trace(s);
s := s + '1' + '2' + '3';
Trace(s);
t := 'q';
s := t + s + t;
Trace(s);
// A text grown well past its first block, then shared and grown again.
s := '';
for i := 1 to 300 do s := s + 'z';
t := s;
s := s + '!';
if t + '!' = s then Trace('shared copy kept') else Trace('wrong');
// Through a reference, a var parameter and a function result.
var arr: array[0..1] of String;
arr[0] := 'k';
for i := 1 to 3 do arr[0] := arr[0] + arr[1] + 'm';
Trace(arr[0]);
procedure Twice(var v: String);
begin
  v := v + v;
end;
Twice(s);
if s = t + '!' + t + '!' then Trace('var parameter appended') else Trace('wrong');
function Joined(const a: String; n: Integer): String;
begin
  for i := 1 to n do result := result + a + ',';
end;
Trace(Joined('w', 3));
Trace(Joined('v', 2) + Joined('u', 1) + '.');
s := 'p';
s := s + Joined(s, 2);
Trace(s);
