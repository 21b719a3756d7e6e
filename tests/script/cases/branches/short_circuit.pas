// and / or evaluate their right side only when it decides.
function Say(const s: String; v: Boolean): Boolean;
begin
  Trace(s);
  result := v;
end;
if Say('a', false) and Say('b', true) then Trace('and');
if Say('c', true) or Say('d', true) then Trace('or');
if Say('e', true) and Say('f', false) then Trace('never') else Trace('else');
if Say('g', false) or Say('h', false) then Trace('never');
