try
  Trace('x');
finally
  Trace('y');
