// A counting loop up to the largest value of its variable's type (or down
// to the smallest) ends there instead of wrapping around and running on.
var b: Byte;
var passes: Integer;
for b := 250 to 255 do passes := passes + 1;
TraceInt(passes);
TraceInt(b);
passes := 0;
for b := 3 downto 0 do passes := passes + 1;
TraceInt(passes);
TraceInt(b);
var c: Char;
passes := 0;
for c := 120 to 127 do passes := passes + 1;
TraceInt(passes);
var w: Word;
passes := 0;
for w := 65530 to 65535 do passes := passes + 1;
TraceInt(passes);
TraceInt(w);
var s: SmallInt;
passes := 0;
for s := -32765 downto -32768 do passes := passes + 1;
TraceInt(passes);
TraceInt(s);
