// A declaration standing alone as a branch lives only in that branch: a
// branch that does not run never makes its String, and nothing releases
// one that was never made, whatever its stack slot held before.
procedure Scribble;
begin
  // Leaves non-zero words where the Strings of the next call will lie.
  var a, b, c, d, e, f, g, h: Integer;
  a := 4099; b := a; c := a; d := a; e := a; f := a; g := a; h := a;
end;
procedure P(c: Boolean);
begin
  if c then var s: String = 'made' + '!' else var t: String = 'other' + '?';
  Trace('after');
end;
procedure Q(n: Integer);
begin
  case n of
    1: var v: String = 'one' + '.';
    3: var w: String = 'three' + '.';
  end;
  Trace('case');
end;
Scribble; P(true);
Scribble; P(false);
Scribble; Q(1);
Scribble; Q(2);
