// Branches may be blocks with declarations of their own, and a branch
// that is skipped never makes its String.
procedure Show(n: Integer);
begin
  case n of
    1: begin
         var s: String = 'block one';
         Trace(s);
       end;
    2: var t: String = 'declared, never traced';
  else
    begin
      var u: String;
      u := 'else ' + 'block';
      Trace(u);
    end;
  end;
end;
Show(1); Show(2); Show(3);
