// Scripts raise no exceptions: the except part never runs.
var s: String;
try
  s := 'body';
  Trace(s);
except
  Trace('never');
  var t: String = 'never made';
  Trace(t);
end;
Trace('after');
