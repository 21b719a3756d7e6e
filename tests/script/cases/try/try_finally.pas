// The finally part follows the try part.
var s: String;
try
  s := 'try';
  Trace(s);
finally
  s := s + ' finally';
  Trace(s);
end;
try Trace('alone'); end;
// Nested in a loop with break after the try statement.
var i: Integer;
for i := 1 to 3 do
begin
  try
    Trace('pass');
  finally
    TraceInt(i);
  end;
  if i = 2 then break;
end;
