#!/usr/bin/env python3
"""Writes tests/script/data/x86_encodings.txt: golden machine code for the
script back end's instruction table, produced by the GNU assembler.

One case per table row (read from script/x86/x86table.cpp), with concrete
operands picked for the row's operand kinds, plus addressing-mode cases
looked up by name (among them the registers R8-R15, which need REX bits).
Each case is assembled with `as --64` (Intel syntax);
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
TABLE = os.path.join(ROOT, 'script', 'x86', 'x86table.cpp')
OUT = os.path.join(ROOT, 'tests', 'script', 'data', 'x86_encodings.txt')

ROW_RE = re.compile(r'\{"([^"]+)", "([^"]*)", 0x([0-9A-F]+), "([^"]*)", (0|k66|kW|kF3|kF2)\},')
# prefix flags of a row: 0x66, REX.W, 0xF3, 0xF2
rows = [(m[1], m[2], int(m[3], 16), m[4], m[5]) for m in ROW_RE.finditer(open(TABLE).read())]

SIZE = {'8': 8, '16': 16, '32': 32, '64': 64, '80': 80}
PTR = {8: 'byte', 16: 'word', 32: 'dword', 64: 'qword', 80: 'tbyte'}
REGS = {8: ['al', 'cl', 'dl', 'bl'], 16: ['ax', 'cx', 'dx', 'bx'], 32: ['eax', 'ecx', 'edx', 'ebx'],
        64: ['rax', 'rcx', 'rdx', 'rbx']}
MEMS = ['[rbx]', '[rbp-8]', '[rsp+4]', '[rcx+0x12345]', '[rdx+rsi*4+8]', '[0x12345678]', '[rbp-200]', '[rdi-0x80]',
        '[r12+8]', '[r13]', '[r9+r10*2+4]']
IMMS = {8: '5', 16: '0x1234', 32: '0x12345678', 64: '0x123456789abcdef0'}
mem_counter = 0


def operand(kind, slot):
    """Concrete operand descriptor and assembler text for a row's kind."""
    global mem_counter
    if kind in ('al', 'ax', 'eax', 'rax'):
        bits = {'al': 8, 'ax': 16, 'eax': 32, 'rax': 64}[kind]
        return f'r{bits}:{kind}', kind
    if kind in ('xmm_32', 'xmm_64'):
        reg = 1 if slot == 0 else 3
        bits = 32 if kind == 'xmm_32' else 64
        return f'xmm{bits}:{reg}' if bits == 64 else f'xmm:{reg}', f'xmm{reg}'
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
          'f.load.log102': 'fldlg2', 'f.cmp.f.pop.pop': 'fcompp', 'f.wait': 'fwait', 'f.init': 'fninit',
          'sse.load.f': 'movss', 'sse.store.f': 'movss', 'cmove': 'cmove', 'sse.mov.f': 'movss', 'sse.add.f': 'addss',
          'sse.sub.f': 'subss', 'sse.mul.f': 'mulss', 'sse.div.f': 'divss', 'sse.cmp.f': 'ucomiss',
          'sse.from.i': 'cvtsi2ss', 'sse.d.from.i': 'cvtsi2sd', 'sse.d.from.f': 'cvtss2sd', 'sse.mov.d': 'movsd',
          'sse.cmp.d': 'ucomisd'}
# Register-register forms in the "load" direction (reg field = first operand).
LOAD_DIRECTION = {0x8A, 0x8B, 0x02, 0x03, 0x2A, 0x2B, 0x3A, 0x3B, 0x22, 0x23, 0x0A, 0x0B, 0x32, 0x33}
BRANCH = {'je', 'jne', 'jle', 'jbe', 'jl', 'jb', 'jge', 'jae', 'jg', 'ja', 'call', 'jmp'}


def row_case(mn, args, code, modrm, prefix):
    kinds = [k.strip() for k in args.split(',')] if args else []
    if mn.startswith('f.') and len(kinds) == 2:  # st0, st / st, st0: no "/+" encoding
        return [mn, None, 'st:0' if kinds[0] == 'st0' else 'st:3', 'st:3' if kinds[1] == 'st' else 'st:0', 'FAIL', '-']
    ops = [operand(k, i) for i, k in enumerate(kinds)]
    descs = [o[0] for o in ops] + ['-'] * (2 - len(ops))
    texts = [o[1] for o in ops]
    if mn in BRANCH and kinds and kinds[0].startswith('c_'):
        bits = SIZE[kinds[0][2:]]
        length = (2 if code > 0xFF else 1) + bits // 8
        asm = f'{mn} .+{length}+{IMMS[bits]}'
    elif mn in ('mov.s', 'mov.u') and kinds[0] == 'gr_64' and kinds[1] in ('gr_32', 'm_32'):
        if mn == 'mov.s':
            asm = f'movsxd {texts[0]}, {texts[1]}'
        else:  # a 32-bit move clears the upper half
            asm = f'mov {texts[0].replace("r", "e", 1)}, {texts[1]}'
            if kinds[1] == 'gr_32':
                asm = '{load} ' + asm
    elif mn in ('mov.s', 'mov.u') and kinds[1] == 'c_64':
        asm = f'movabs {texts[0]}, {texts[1]}'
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
        asm = {'ax': 'cwd', 'eax': 'cdq', 'rax': 'cqo'}[kinds[0]]
    elif mn == 'trap':
        asm = f'ud2; .byte {texts[0]}'
    elif mn == 'ret':
        asm = f'ret {texts[0]}' if kinds else 'ret'
    elif mn == 'sse.mov.f' and kinds == ['xmm_32', 'xmm_32']:
        asm = f'{{load}} movss {texts[0]}, {texts[1]}'
    elif mn.startswith('shl') or mn.startswith('shr') or mn.startswith('sar'):
        base = mn[:3]
        second = '1' if mn.endswith('.1') else 'cl' if mn.endswith('.cl') else texts[1]
        asm = f'{base} {texts[0]}, {second}'
    elif mn == 'f.xch':
        asm = 'fxch st(0)'  # the row has no "/+" rule: always ST(0)
    elif mn == 'f.store.sw' and not kinds:
        asm = 'fnstsw ax'
    elif mn in ('push', 'pop') and kinds[0] == 'c_16':
        asm = f'pushw {texts[0]}'
    else:
        asm = SIMPLE[mn] + (' ' + ', '.join(texts) if texts else '')
        if code in LOAD_DIRECTION and len(kinds) == 2 and kinds[1].startswith('gr') and kinds[0].startswith('gr'):
            asm = '{load} ' + asm
    return [mn, None, descs[0], descs[1], None, asm]


# Addressing modes and lookups by name (row "*": the library's first fit).
EXTRA = [
    ('mov.u', 'r32:eax', 'm32:[rbp-8]', 'mov eax, dword ptr [rbp-8]'),
    ('mov.u', 'r32:eax', 'm32:[rbp-200]', 'mov eax, dword ptr [rbp-200]'),
    ('push', 'm64:[rsp-4]', '-', 'push qword ptr [rsp-4]'),
    ('i.add', 'm32:[rcx+0]', 'r32:eax', 'add dword ptr [rcx], eax'),
    ('mov.u', 'r32:ecx', 'm32:[rbp+0]', 'mov ecx, dword ptr [rbp]'),
    ('mov.u', 'r32:ecx', 'm32:[0x12345678]', 'mov ecx, dword ptr ds:0x12345678'),
    ('mov.u', 'r32:ecx', 'm32:[rbx+rdx*8-4]', 'mov ecx, dword ptr [rbx+rdx*8-4]'),
    ('lea', 'r64:rcx', 'm64:[rdx*4+16]', 'lea rcx, [rdx*4+16]'),
    ('push', 'm64:[rsp]', '-', 'push qword ptr [rsp]'),
    ('mov.u', 'r32:edx', 'm32:[rbp+0x12345]', 'mov edx, dword ptr [rbp+0x12345]'),
    ('mov.u', 'r32:ecx', 'm8:[rbx]', 'movzx ecx, byte ptr [rbx]'),
    ('mov.s', 'r32:ecx', 'm8:[rbx]', 'movsx ecx, byte ptr [rbx]'),
    ('mov.u', 'r32:ecx', 'm32:[rbx]', 'mov ecx, dword ptr [rbx]'),
    ('mov.u', 'r32:eax', 'i32:42', 'mov eax, 42'),
    ('mov.u', 'm16:[rbp-8]', 'r16:ax', 'mov word ptr [rbp-8], ax'),
    # The assembler shortens these (imm8 or accumulator forms); the table's
    # own encoding is pinned and checked to disassemble to the same thing.
    ('i.add', 'm32:[rbp-8]', 'i32:5', 'add dword ptr [rbp-8], 5', '8145f805000000'),
    ('cmp', 'r16:ax', 'i16:1000', 'cmp ax, 1000', '6681f8e803'),
    ('push', 'i32:-1', '-', 'push 0xffffffffffffffff', '68ffffffff'),
    ('i.sub', 'r64:rsp', 'i32:0', 'sub rsp, 0', '4881ec00000000'),
    ('i.div.u', 'r16:cx', '-', 'div cx'),
    ('xor', 'r32:edx', 'r32:edx', '{load} xor edx, edx'),
    ('push', 'r64:rbp', '-', 'push rbp'),
    ('f.load.f', 'st:7', '-', 'fld st(7)'),
    ('f.load.i', 'm32:[rsp]', '-', 'fild dword ptr [rsp]'),
    ('mov.u', 'r32:esi', 'm32:[rsp+rax*2+0x100]', 'mov esi, dword ptr [rsp+rax*2+0x100]'),
    # The frame and the native call sequence.
    ('mov.u', 'r64:rbp', 'r64:rsp', '{load} mov rbp, rsp'),
    ('mov.u', 'r64:rsp', 'm64:[rsp+24]', 'mov rsp, qword ptr [rsp+24]'),
    ('and', 'r64:rsp', 'i8:-16', 'and rsp, -16'),
    ('mov.u', 'r64:rdi', 'm64:[rax+16]', 'mov rdi, qword ptr [rax+16]'),
    ('mov.u', 'r64:r8', 'm64:[rax+32]', 'mov r8, qword ptr [rax+32]'),
    ('mov.u', 'r64:r9', 'm64:[rax+40]', 'mov r9, qword ptr [rax+40]'),
    ('lea', 'r64:r10', 'm64:[rax+8]', 'lea r10, [rax+8]'),
    ('push', 'r64:r10', '-', 'push r10'),
    ('mov.u', 'r64:r11', 'i64:0x123456789abcdef0', 'movabs r11, 0x123456789abcdef0'),
    ('call', 'r64:r11', '-', 'call r11'),
    ('sse.load.f', 'xmm:7', 'm32:[rax+56]', 'movss xmm7, dword ptr [rax+56]'),
    ('sse.store.f', 'm32:[rcx-8]', 'xmm:0', 'movss dword ptr [rcx-8], xmm0'),
    ('mov.s', 'r64:rax', 'r32:eax', 'movsxd rax, eax'),
    ('i.mul.s', 'r64:rax', 'i32:12', 'imul rax, rax, 12', '4869c00c000000'),
    ('i.add', 'r64:rcx', 'r64:rax', '{load} add rcx, rax'),
    ('trap', 'i8:1', '-', 'ud2; .byte 1'),
    # Extended registers as base, index and operand.
    ('mov.u', 'r32:ecx', 'm32:[r12]', 'mov ecx, dword ptr [r12]'),
    ('mov.u', 'r32:ecx', 'm32:[r13]', 'mov ecx, dword ptr [r13]'),
    ('mov.u', 'r32:ecx', 'm32:[rax+r12*2]', 'mov ecx, dword ptr [rax+r12*2]'),
    ('mov.u', 'r32:r9d', 'm32:[r15+r14*8-8]', 'mov r9d, dword ptr [r15+r14*8-8]'),
    ('mov.u', 'm8:[r9]', 'r8:cl', 'mov byte ptr [r9], cl'),
    ('mov.u', 'm64:[r11+8]', 'r64:r10', 'mov qword ptr [r11+8], r10'),
]


def assemble(lines):
    """Bytes of each line, assembled one per file."""
    out = []
    with tempfile.TemporaryDirectory() as d:
        for i, line in enumerate(lines):
            s, o, b = (os.path.join(d, f'c{i}.{e}') for e in ('s', 'o', 'bin'))
            open(s, 'w').write('.intel_syntax noprefix\n' + line + '\n')
            subprocess.run(['as', '--64', '-o', o, s], check=True)
            subprocess.run(['objcopy', '-O', 'binary', '-j', '.text', o, b], check=True)
            out.append(open(b, 'rb').read())
    return out


def disassemble(data):
    """objdump's instruction text for one instruction's bytes."""
    with tempfile.NamedTemporaryFile(suffix='.bin') as f:
        f.write(data)
        f.flush()
        text = subprocess.run(['objdump', '-D', '-b', 'binary', '-m', 'i386:x86-64', '-M', 'intel', f.name],
                              check=True, capture_output=True, text=True).stdout
    lines = [l.split('\t') for l in text.splitlines() if re.match(r'\s+0:\t', l)]
    if not lines or len(lines[0]) < 3:
        raise SystemExit(f'cannot disassemble {data.hex()}')
    return ' '.join(lines[0][2].split())


def check_opcode(case, code, prefix, data):
    """The bytes must start with the row's prefixes, a REX byte whose W bit
    is the row's (other REX bits come from the registers), and the row's
    opcode (the low three bits of a "/+" opcode carry the register)."""
    expect = ([0x66] if prefix == 'k66' else []) + ([0xF3] if prefix == 'kF3' else []) + \
        ([0xF2] if prefix == 'kF2' else [])
    got = list(data)
    if got[:len(expect)] != expect:
        raise SystemExit(f'assembler chose other prefixes for {case}: {data.hex()}')
    got = got[len(expect):]
    rex_w = False
    if got and 0x40 <= got[0] <= 0x4F:
        rex_w = bool(got[0] & 8)
        got = got[1:]
    if rex_w != (prefix == 'kW'):
        raise SystemExit(f'assembler chose another operand size for {case}: {data.hex()}')
    opcode = ([code >> 8] if code > 0xFF else []) + [code & 0xFF]
    got = got[:len(opcode)]
    if got[:-1] != opcode[:-1] or (got[-1] & 0xF8) != (opcode[-1] & 0xF8):
        raise SystemExit(f'assembler chose another opcode for {case}: {data.hex()}')


def main():
    cases, checks = [], []
    index = {}
    for mn, args, code, modrm, prefix in rows:
        i = index.get(mn, 0)
        index[mn] = i + 1
        c = row_case(mn, args, code, modrm, prefix)
        c[1] = str(i)
        cases.append(c)
        checks.append((code, prefix))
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
