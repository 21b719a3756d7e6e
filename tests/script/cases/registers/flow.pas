// Values kept in registers across branches, loops, breaks and calls.
var b1, b2: Byte;
var w: Word;
var c: Char;
b1 := 200; b2 := 100; c := -5;
TraceInt(b1 + b2); w := b1 * b2; TraceInt(w); TraceInt(c * b2); TraceInt(b1 div 7 + b2 mod 7);
b1 := b1 + b2; TraceInt(b1); b2 := b2 - c; TraceInt(b2);
var n, total, count: Integer;
var flag: Boolean;
for n := 1 to 30 do
begin
  flag := (n mod 3 = 0) or (n mod 5 = 0);
  if flag then total := total + n;
  case n mod 4 of
    0: count := count + 1;
    1, 2: count := count + 10;
  else
    count := count + 100;
  end;
  if n = 25 then break;
end;
TraceInt(total); TraceInt(count);
var outer: Integer = 3;
procedure Bump;
begin
  outer := outer * 2 + 1;
end;
n := 0;
while n < 4 do
begin
  outer := outer + n;
  Bump;
  n := n + 1;
end;
TraceInt(outer);
procedure Swap(var a, b: Integer);
begin
  var t: Integer = a;
  a := b;
  b := t;
end;
var l, r: Integer;
l := 1; r := 2;
for n := 1 to 3 do begin Swap(l, r); l := l + r; end;
TraceInt(l); TraceInt(r);
function Depth(k: Integer): Integer;
begin
  var here: Integer = k * 3;
  if k = 0 then result := 1 else result := Depth(k - 1) + here;
end;
TraceInt(Depth(10));
var i: Integer;
n := 0;
repeat
  i := i + 1;
  if i mod 2 = 0 then continue;
  n := n + i;
until i >= 9;
TraceInt(n);
