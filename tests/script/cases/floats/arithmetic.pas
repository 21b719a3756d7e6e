// Float arithmetic gives the same single-precision results whether the
// operands are variables or constants, Floats or Integers, and however
// large the integers are.
var a, b, f: Float;
var i, j: Integer;
var s: SmallInt;
var y: Byte;
a := 1.1; b := 3;
TraceFloat(a + b); TraceFloat(a - b); TraceFloat(a * b); TraceFloat(a / b);
TraceFloat(a * 0.1 + b / 7);
i := 16777217; j := -3;
f := i; TraceFloat(f);
f := 0.5; TraceFloat(f + i); TraceFloat(f - i); TraceFloat(i + f); TraceFloat(i - f);
TraceFloat(a * i); TraceFloat(a / i); TraceFloat(i / a); TraceFloat(i / j);
TraceFloat(a + 16777217); TraceFloat(a * 16777217); TraceFloat(16777217 - a);
TraceFloat(a + 2); TraceFloat(a * 4); TraceFloat(a / 10);
s := -300; y := 200;
TraceFloat(a * s); TraceFloat(a + y); TraceFloat(s / y); TraceFloat(y - a);
f := 0.000001; f := f * f * f * f * f; TraceFloat(f); TraceFloat(f * f); TraceFloat(f * 0.0000001);
f := 1000000; f := f * f * f * f * f * f; TraceFloat(f * 100); TraceFloat(f * f); TraceFloat(0 - f * f);
i := 0; f := 1 / (i + 0.0); TraceFloat(f);
f := 0.0; TraceFloat(0 - f); TraceFloat(-1.0 * f); TraceFloat(-f);
TraceFloat(7 / 2); TraceFloat(i / 3);
j := 2147483647; f := j; TraceFloat(f); TraceFloat(j + 0.5); TraceFloat(j * 1.0);
j := -2147483647 - 1; f := j; TraceFloat(f); TraceFloat(j / 3.0);
