// Only blocks may follow a leading block.
begin Trace('a'); end;
Trace('b');
