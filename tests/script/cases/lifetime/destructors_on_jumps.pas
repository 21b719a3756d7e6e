// A class value declared in a loop body is destroyed, its destructor run,
// at the end of every pass and on every continue, break (also one that
// names an outer loop) and exit; one in a case branch when the branch ends.
type TGuard = class
  tag: String;
  constructor TGuard; begin Trace('+'); end;
  destructor TGuard; begin Trace('-' + self.tag); end;
end;
var i, j: Integer;
for i := 1 to 3 do
begin
  var g: TGuard;
  g.tag := 'pass';
  if i = 2 then continue;
  if i = 3 then break;
  Trace('body');
end;
Trace('--');
for [outer] i := 1 to 2 do
  while true do
  begin
    var inner: TGuard;
    inner.tag := 'inner';
    break(outer);
  end;
Trace('--');
procedure Leave;
begin
  var g: TGuard;
  g.tag := 'function';
  repeat
    var h: TGuard;
    h.tag := 'loop';
    exit;
  until false;
end;
Leave;
Trace('--');
case 2 of
  1: Trace('never');
  2: begin var c: TGuard; c.tag := 'case'; end;
end;
Trace('end');
