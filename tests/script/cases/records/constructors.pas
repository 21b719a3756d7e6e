// A class with a constructor and a destructor named like it: the
// constructor runs at the declaration, the destructor at the end of the
// block; an outer value's constructor runs before its fields' and its
// destructor before theirs. Arrays construct and destroy every element.
type TCounter = class
  count: Integer;
  log: String;
  constructor TCounter;
  begin
    self.count := 10;
    Trace('made');
  end;
  destructor TCounter;
  begin
    Trace('gone ' + self.log);
  end;
  procedure Add(n: Integer);
  begin
    self.count := self.count + n;
    self.log := self.log + 'a';
  end;
  function Total: Integer;
  begin
    result := self.count;
  end;
end;
begin
  var c: TCounter;
  c.Add(5);
  c.Add(1);
  TraceInt(c.Total);
end;
Trace('after');
type TA = class
  constructor TA; begin Trace('A+'); end;
  destructor TA; begin Trace('A-'); end;
end;
type TB = class
  a: TA;
  constructor TB; begin Trace('B+'); end;
  destructor TB; begin Trace('B-'); end;
end;
begin
  var b: TB;
end;
begin
  var list: array[0..1] of TA;
end;
// Leaving early still destroys.
procedure Early;
begin
  var c: TCounter;
  c.Add(1);
  exit;
end;
Early;
var k: Integer;
for k := 1 to 3 do
begin
  var a: TA;
  if k = 2 then break;
end;
