"""Tree documents for the sample's data files, shared by the make_sample_*
generators.

sections(items, comment=None) writes one "section.begin" ... "section.end"
per dict of items, three spaces a level: a dict value is a struct, a list
value repeats a struct under one name (as the readers' "*" items), any other
value is a line "key = value". With a comment, the document opens with a
line "// comment".
"""


def sections(items, comment=None):
    def body(d, depth):
        pad = "   " * depth
        out = []
        for key, value in d.items():
            for element in (value if isinstance(value, list) else [value]):
                if isinstance(element, dict):
                    out.append("%s%s : struct.begin" % (pad, key))
                    out += body(element, depth + 1)
                    out.append("%sstruct.end" % pad)
                else:
                    out.append("%s%s = %s" % (pad, key, element))
        return out
    lines = [] if comment is None else ["// " + comment]
    for item in items:
        lines.append("section.begin")
        lines += body(item, 1)
        lines.append("section.end")
    return "\n".join(lines) + "\n"
