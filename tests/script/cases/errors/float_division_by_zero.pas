// A Float division by the constant 0 is refused without a message of its own.
var x: Float;
x := x / 0;
