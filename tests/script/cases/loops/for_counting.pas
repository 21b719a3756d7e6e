// Counting loops up and down; afterwards the variable holds the first value
// past the limit, and a loop whose range is empty runs no pass.
var i: Integer;
for i := 1 to 3 do TraceInt(i);
TraceInt(i);
for i := 3 downto 1 do TraceInt(i);
TraceInt(i);
for i := 5 to 4 do Trace('never');
TraceInt(i);
for i := -2 downto -1 do Trace('never');
TraceInt(i);
var total: Integer;
for i := 1 to 100 do total := total + i;
TraceInt(total);
