// String function results made by loop conditions and case labels are
// released on every pass and on every way out.
var n: Integer;
function Parity(i: Integer): String;
begin
  if i mod 2 = 0 then result := 'even' else result := 'odd';
end;
while Parity(n) + '' <> 'odd' do n := n + 2 - 1;
TraceInt(n);
n := 0;
repeat
  n := n + 1;
  if Parity(n) = 'even' then continue;
until Parity(n) + 'x' = 'evenx';
TraceInt(n);
var i: Integer;
for i := 0 to 5 do
  case Parity(i) of
    Parity(1): if i = 3 then break;
    'even': Trace(Parity(i) + Parity(i + 1));
  end;
TraceInt(i);
