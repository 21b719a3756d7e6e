Trace('a');
break;
