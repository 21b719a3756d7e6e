// Text after the last statement: reported where the parser stopped.
Trace('a');
end
