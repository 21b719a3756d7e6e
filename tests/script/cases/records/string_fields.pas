// Records with String fields: set, read, copied whole; each copy keeps a
// String of its own, and a copy onto itself changes nothing.
type TPerson = record
  name: String;
  age: Integer;
end;
var p, q: TPerson;
p.name := 'ann' + 'e';
p.age := 30;
Trace(p.name);
TraceInt(p.age);
q := p;
p.name := 'changed';
Trace(q.name);
TraceInt(q.age);
Trace(p.name);
q := q;
Trace(q.name);
// A record inside a record, and records in an array inside a record.
type TInner = record s: String; end;
type TOuter = record
  a: TInner;
  list: array[0..1] of TInner;
end;
var o, o2: TOuter;
o.a.s := 'in' + 'ner';
o.list[1].s := 'l' + '1';
o2 := o;
o.a.s := '';
Trace(o2.a.s);
Trace(o2.list[1].s);
// A record type declared inside another.
type THolder = record
  type TNote = record text: String; end;
  note: TNote;
end;
var h: THolder;
h.note.text := 'n' + 'est';
Trace(h.note.text);
