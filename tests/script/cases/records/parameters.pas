// Records and Strings as parameters and results. A value parameter is the
// function's own: changing it leaves the caller's value alone.
type TR = record
  s: String;
  n: Integer;
end;
function Make(const x: String): TR;
begin
  result.s := x + '!';
end;
var r: TR;
r := Make('hey');
Trace(r.s);
Trace(Make('yo').s);
procedure Rename(var target: TR; const n: String);
begin
  target.s := n + n;
end;
Rename(r, 'ab');
Trace(r.s);
procedure Change(copy: TR; text: String);
begin
  copy.s := copy.s + '?';
  text := text + '!';
  Trace(copy.s);
  Trace(text);
end;
var t: String = 'a' + 'b';
Change(r, t);
Trace(r.s);
Trace(t);
type TList = array[0..2] of Integer;
procedure Sum(list: TList);
begin
  list[0] := list[0] + list[1] + list[2];
  TraceInt(list[0]);
end;
var l: TList;
l[0] := 1; l[1] := 20; l[2] := 300;
Sum(l);
TraceInt(l[0]);
type TK = class
  const K = 7;
  v: Integer;
end;
var kk: TK;
TraceInt(kk.K + kk.v);
