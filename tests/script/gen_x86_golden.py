#!/usr/bin/env python3
"""Writes tests/script/data/x86_encodings.txt: golden machine code for the
script back end's instruction table, produced by the GNU assembler.

One case per table row (read from script/x86table.cpp), with concrete
operands picked for the row's operand kinds, plus addressing-mode cases
looked up by name. Each case is assembled with `as --32` (Intel syntax);
the bytes come from objcopy. Rows the encoder cannot encode (the two-register
FPU forms) are written as FAIL. Where the assembler could choose another
equivalent opcode, the text pins the form ({load}, registers other than the
accumulator, immediates that do not fit a byte) and the result is checked by
disassembly against the opcode the table names.

Run once after changing the table:  python3 tests/script/gen_x86_golden.py
Line format (tab-separated): mnemonic, row index or *, operand A, operand B,
hex bytes or FAIL, assembler text.
"""
import os, re, subprocess, sys, tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TABLE = os.path.join(ROOT, 'script', 'x86table.cpp')
OUT = os.path.join(ROOT, 'tests', 'script', 'data', 'x86_encodings.txt')

ROW_RE = re.compile(r'\{"([^"]+)", "([^"]*)", 0x([0-9A-F]+), "([^"]*)", (true|false)\},')
rows = [(m[1], m[2], int(m[3], 16), m[4], m[5] == 'true') for m in ROW_RE.finditer(open(TABLE).read())]

SIZE = {'8': 8, '16': 16, '32': 32, '64': 64, '80': 80}
PTR = {8: 'byte', 16: 'word', 32: 'dword', 64: 'qword', 80: 'tbyte'}
REGS = {8: ['al', 'cl', 'dl', 'bl'], 16: ['ax', 'cx', 'dx', 'bx'], 32: ['eax', 'ecx', 'edx', 'ebx'],
        64: ['eax', 'ecx', 'edx', 'ebx']}
MEMS = ['[ebx]', '[ebp-8]', '[esp+4]', '[ecx+0x12345]', '[edx+esi*4+8]', '[0x12345678]', '[ebp-200]', '[edi-0x80]']
IMMS = {8: '5', 16: '0x1234', 32: '0x12345678'}
mem_counter = 0


def operand(kind, slot):
    """Concrete operand descriptor and assembler text for a row's kind."""
    global mem_counter
    if kind in ('al', 'ax', 'eax'):
        bits = {'al': 8, 'ax': 16, 'eax': 32}[kind]
        return f'r{bits}:{kind}', kind
    if kind.startswith('gr_'):
        bits = SIZE[kind[3:]]
        reg = REGS[bits][1 if slot == 0 else 3]
        return f'r{bits}:{reg}', reg
    if kind == 'st':
        return 'st:3', 'st(3)'
    if kind == 'st0':
        return 'st:0', 'st(0)'
    if kind.startswith('m_'):
        bits = SIZE[kind[2:]]
        mem = MEMS[mem_counter % len(MEMS)]
        mem_counter += 1
        return f'm{bits}:{mem}', asm_mem(bits, mem)
    if kind.startswith('c_'):
        bits = SIZE[kind[2:]]
        return f'i{bits}:{IMMS[bits]}', IMMS[bits]
    raise SystemExit(f'unknown kind {kind}')


def asm_mem(bits, mem):
    ptr = PTR[bits]
    if re.fullmatch(r'\[0x[0-9a-fA-F]+\]', mem):
        return f'{ptr} ptr ds:{mem[1:-1]}'
    return f'{ptr} ptr {mem}'


SIMPLE = {'i.add': 'add', 'i.sub': 'sub', 'i.mul.u': 'mul', 'i.div.u': 'div', 'i.div.s': 'idiv', 'cmp': 'cmp',
          'and': 'and', 'or': 'or', 'xor': 'xor', 'not': 'not', 'lea': 'lea', 'push': 'push', 'pop': 'pop',
          'f.load.f': 'fld', 'f.load.i': 'fild', 'f.store.f': 'fst', 'f.store.f.pop': 'fstp', 'f.store.i': 'fist',
          'f.store.i.pop': 'fistp', 'f.store.sw': 'fnstsw', 'f.mul.f': 'fmul', 'f.div.f': 'fdiv', 'f.add.f': 'fadd',
          'f.sub.f': 'fsub', 'f.mul.i': 'fimul', 'f.div.i': 'fidiv', 'f.add.i': 'fiadd', 'f.sub.i': 'fisub',
          'f.cmp.f': 'fcom', 'f.cmp.f.pop': 'fcomp', 'f.cmp.i': 'ficom', 'f.cmp.i.pop': 'ficomp', 'f.free': 'ffree',
          'nop': 'nop', 'call': 'call', 'jmp': 'jmp', 'int3': 'int3', 'sahf': 'sahf', 'f.load.1': 'fld1', 'f.load.0': 'fldz',
          'f.load.pi': 'fldpi', 'f.load.log2e': 'fldl2e', 'f.load.loge2': 'fldln2', 'f.load.log210': 'fldl2t',
          'f.load.log102': 'fldlg2', 'f.cmp.f.pop.pop': 'fcompp', 'f.wait': 'fwait', 'f.init': 'fninit'}
# Register-register forms in the "load" direction (reg field = first operand).
LOAD_DIRECTION = {0x8A, 0x8B, 0x02, 0x03, 0x2A, 0x2B, 0x3A, 0x3B, 0x22, 0x23, 0x0A, 0x0B, 0x32, 0x33}
BRANCH = {'je', 'jne', 'jle', 'jbe', 'jl', 'jb', 'jge', 'jae', 'jg', 'ja', 'call', 'jmp'}


def row_case(mn, args, code, modrm, p66):
    kinds = [k.strip() for k in args.split(',')] if args else []
    if mn.startswith('f.') and len(kinds) == 2:  # st0, st / st, st0: no "/+" encoding
        return [mn, None, 'st:0' if kinds[0] == 'st0' else 'st:3', 'st:3' if kinds[1] == 'st' else 'st:0', 'FAIL', '-']
    ops = [operand(k, i) for i, k in enumerate(kinds)]
    descs = [o[0] for o in ops] + ['-'] * (2 - len(ops))
    texts = [o[1] for o in ops]
    if mn in BRANCH and kinds and kinds[0].startswith('c_'):
        bits = SIZE[kinds[0][2:]]
        length = (1 if p66 else 0) + (2 if code > 0xFF else 1) + bits // 8
        target = f'.+{length}+{IMMS[bits]}'
        word = {'call': 'call', 'jmp': 'jmp'}.get(mn, mn)
        asm = (f'data16 {word} {target}' if bits == 16 else f'{word} {target}')
    elif mn in ('mov.s', 'mov.u'):
        same = kinds[0][-2:] == kinds[1][-2:] or kinds[1].startswith('c_')
        name = 'mov' if same else ('movsx' if mn == 'mov.s' else 'movzx')
        asm = f'{name} {texts[0]}, {texts[1]}'
        if code in LOAD_DIRECTION and kinds[1].startswith('gr'):
            asm = '{load} ' + asm
    elif mn == 'i.mul.s':
        if len(kinds) == 1:
            asm = f'imul {texts[0]}'
        elif kinds[1].startswith('c_'):
            asm = f'imul {texts[0]}, {texts[0]}, {texts[1]}'
        else:
            asm = f'imul {texts[0]}, {texts[1]}'
    elif mn == 'i.extend.s':
        asm = 'cwd' if kinds[0] == 'ax' else 'cdq'
    elif mn == 'ret':
        asm = f'ret {texts[0]}' if kinds else 'ret'
    elif mn.startswith('shl') or mn.startswith('shr'):
        base = mn[:3]
        second = '1' if mn.endswith('.1') else 'cl' if mn.endswith('.cl') else texts[1]
        asm = f'{base} {texts[0]}, {second}'
    elif mn == 'f.xch':
        asm = 'fxch st(0)'  # the row has no "/+" rule: always ST(0)
    elif mn == 'f.store.sw' and not kinds:
        asm = 'fnstsw ax'
    elif mn == 'not' and kinds[0].endswith('_64'):
        # 64-bit rows of "not" encode the 32-bit instruction.
        asm = 'not ' + texts[0].replace('qword', 'dword')
    elif mn in ('push', 'pop') and kinds[0] == 'c_16':
        asm = f'pushw {texts[0]}'
    else:
        asm = SIMPLE[mn] + (' ' + ', '.join(texts) if texts else '')
        if code in LOAD_DIRECTION and len(kinds) == 2 and kinds[1].startswith('gr') and kinds[0].startswith('gr'):
            asm = '{load} ' + asm
    return [mn, None, descs[0], descs[1], None, asm]


# Addressing modes and lookups by name (row "*": the library's first fit).
EXTRA = [
    ('mov.u', 'r32:eax', 'm32:[ebp-8]', 'mov eax, dword ptr [ebp-8]'),
    ('mov.u', 'r32:eax', 'm32:[ebp-200]', 'mov eax, dword ptr [ebp-200]'),
    ('push', 'm32:[esp-4]', '-', 'push dword ptr [esp-4]'),
    ('i.add', 'm32:[ecx+0]', 'r32:eax', 'add dword ptr [ecx], eax'),
    ('mov.u', 'r32:ecx', 'm32:[ebp+0]', 'mov ecx, dword ptr [ebp]'),
    ('mov.u', 'r32:ecx', 'm32:[0x12345678]', 'mov ecx, dword ptr ds:0x12345678'),
    ('mov.u', 'r32:ecx', 'm32:[ebx+edx*8-4]', 'mov ecx, dword ptr [ebx+edx*8-4]'),
    ('lea', 'r32:ecx', 'm32:[edx*4+16]', 'lea ecx, [edx*4+16]'),
    ('push', 'm32:[esp]', '-', 'push dword ptr [esp]'),
    ('mov.u', 'r32:edx', 'm32:[ebp+0x12345]', 'mov edx, dword ptr [ebp+0x12345]'),
    ('mov.u', 'r32:ecx', 'm8:[ebx]', 'movzx ecx, byte ptr [ebx]'),
    ('mov.s', 'r32:ecx', 'm8:[ebx]', 'movsx ecx, byte ptr [ebx]'),
    ('mov.u', 'r32:ecx', 'm32:[ebx]', 'mov ecx, dword ptr [ebx]'),
    ('mov.u', 'r32:eax', 'i32:42', 'mov eax, 42'),
    ('mov.u', 'm16:[ebp-8]', 'r16:ax', 'mov word ptr [ebp-8], ax'),
    # The assembler shortens these (imm8 or accumulator forms); the table's
    # own encoding is pinned and checked to disassemble to the same thing.
    ('i.add', 'm32:[ebp-8]', 'i32:5', 'add dword ptr [ebp-8], 5', '8145f805000000'),
    ('cmp', 'r16:ax', 'i16:1000', 'cmp ax, 1000', '6681f8e803'),
    ('push', 'i32:-1', '-', 'push 0xffffffff', '68ffffffff'),
    ('i.div.u', 'r16:cx', '-', 'div cx'),
    ('xor', 'r32:edx', 'r32:edx', '{load} xor edx, edx'),
    ('push', 'r32:ebp', '-', 'push ebp'),
    ('f.load.f', 'st:7', '-', 'fld st(7)'),
    ('f.load.i', 'm32:[esp]', '-', 'fild dword ptr [esp]'),
    ('mov.u', 'r32:esi', 'm32:[esp+eax*2+0x100]', 'mov esi, dword ptr [esp+eax*2+0x100]'),
]


def assemble(lines):
    """Bytes of each line, assembled one per file."""
    out = []
    with tempfile.TemporaryDirectory() as d:
        for i, line in enumerate(lines):
            s, o, b = (os.path.join(d, f'c{i}.{e}') for e in ('s', 'o', 'bin'))
            open(s, 'w').write('.intel_syntax noprefix\n' + line + '\n')
            subprocess.run(['as', '--32', '-o', o, s], check=True)
            subprocess.run(['objcopy', '-O', 'binary', '-j', '.text', o, b], check=True)
            out.append(open(b, 'rb').read())
    return out


def disassemble(data):
    """objdump's instruction text for one instruction's bytes."""
    with tempfile.NamedTemporaryFile(suffix='.bin') as f:
        f.write(data)
        f.flush()
        text = subprocess.run(['objdump', '-D', '-b', 'binary', '-m', 'i386', '-M', 'intel', f.name],
                              check=True, capture_output=True, text=True).stdout
    lines = [l.split('\t') for l in text.splitlines() if re.match(r'\s+0:\t', l)]
    if not lines or len(lines[0]) < 3:
        raise SystemExit(f'cannot disassemble {data.hex()}')
    return ' '.join(lines[0][2].split())


def check_opcode(case, code, p66, data):
    """The bytes must start with the row's prefix and opcode (the low three
    bits of a "/+" opcode carry the register)."""
    expect = ([0x66] if p66 else []) + ([code >> 8] if code > 0xFF else []) + [code & 0xFF]
    got = list(data[:len(expect)])
    if got[:-1] != expect[:-1] or (got[-1] & 0xF8) != (expect[-1] & 0xF8):
        raise SystemExit(f'assembler chose another opcode for {case}: {data.hex()}')


def main():
    cases, checks = [], []
    index = {}
    for mn, args, code, modrm, p66 in rows:
        i = index.get(mn, 0)
        index[mn] = i + 1
        c = row_case(mn, args, code, modrm, p66)
        c[1] = str(i)
        cases.append(c)
        checks.append((code, p66))
    pinned = []
    for mn, a, b, asm, *pin in EXTRA:
        cases.append([mn, '*', a, b, None, asm])
        checks.append(None)
        pinned.append((len(cases) - 1, pin[0]) if pin else None)
    todo = [c for c in cases if c[4] != 'FAIL']
    for c, data in zip(todo, assemble([c[5] for c in todo])):
        c[4] = data.hex()
    for p in filter(None, pinned):
        c = cases[p[0]]
        if disassemble(bytes.fromhex(p[1])) != disassemble(bytes.fromhex(c[4])):
            raise SystemExit(f'pinned bytes {p[1]} do not mean {c[5]}')
        c[4] = p[1]
    for c, chk in zip(cases, checks):
        if chk and c[4] != 'FAIL':
            check_opcode(c, chk[0], chk[1], bytes.fromhex(c[4]))
    with open(OUT, 'w') as f:
        f.write('# Generated by tests/script/gen_x86_golden.py with the GNU assembler; do not edit.\n')
        f.write('# mnemonic\trow\tA\tB\tbytes\tassembler text\n')
        for c in cases:
            f.write('\t'.join(c) + '\n')
    print(f'{len(cases)} cases written to {OUT}')


if __name__ == '__main__':
    main()
