// var parameters change the caller's variables; const and value ones do not.
procedure Swap(var a, b: Integer);
begin
  var t: Integer = a;
  a := b;
  b := t;
end;
procedure Append(var s: String; const tail: String);
begin
  s := s + tail;
end;
procedure Local(v: Integer);
begin
  v := v * 2;
  TraceInt(v);
end;
var x, y: Integer;
x := 1; y := 2;
Swap(x, y);
TraceInt(x); TraceInt(y);
var s: String = 'a';
var i: Integer;
for i := 1 to 3 do Append(s, 'b');
Trace(s);
Local(x);
TraceInt(x);
var arr: array[0..2] of Integer;
Swap(arr[0], x);
TraceInt(arr[0]); TraceInt(x);
