#!/usr/bin/env python3
"""Build tool: the exported-function table (core/app/NYXExportTable.txt) into what it drives.

Each line of the table is one entry, in order: signature text, TAB, C prototype (result, then the
parameter list with names), TAB, target (a C++ expression on the parameters, or statements ending in
';'). From it come:
  --stubs FILE   the C++ stubs, one per entry, checked against the header's function-pointer types,
                 and the array of their addresses in table order;
  --list FILE    the stored list: every text followed by one NUL byte;
  --header FILE  the public header's entry types (include/wyfr/plugin_exports.h);
  --check FILE   exits 1 when FILE differs from the header that --header would write.
"""
import sys


def read_table(path):
    rows = []
    with open(path, encoding='ascii') as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip('\n')
            if not line:
                continue
            fields = line.split('\t')
            if len(fields) != 3:
                sys.exit('%s:%d: expected text, prototype and target separated by tabs' % (path, number))
            text, proto, target = fields
            open_at = proto.index('(')
            if not proto.endswith(')'):
                sys.exit('%s:%d: the prototype must end with its parameter list' % (path, number))
            rows.append((text, proto[:open_at].strip(), proto[open_at + 1:-1].strip(), target.strip()))
    return rows


def pointer_type(result, name, params):
    return '%s (*%s)(%s)' % (result, name, params or 'void')


def header_text(rows):
    out = ['// Generated from core/app/NYXExportTable.txt by cmake/GenerateExports.py: do not edit.',
           '// The entries of the function exporter: NYX_EXPORT_COUNT signature texts, in table order, and for',
           '// entry i the function-pointer type tNYXExportFn<i> to call its address through. Included by',
           '// wyfr/plugin.h.',
           '#pragma once',
           '',
           '#define NYX_EXPORT_COUNT %d' % len(rows),
           '']
    for i, (text, result, params, _) in enumerate(rows):
        out.append('// %d: %s' % (i, text))
        out.append('typedef %s;' % pointer_type(result, 'tNYXExportFn%d' % i, params))
    out.append('')
    return '\n'.join(out)


def stubs_text(rows, table):
    out = ['// Generated from %s by GenerateExports.py.' % table,
           '#include "NYXExportTargets.h"',
           '',
           '#include <new>',
           '#include <type_traits>',
           '',
           'namespace {']
    for i, (text, result, params, target) in enumerate(rows):
        if target.endswith(';'):
            body = target
        elif result == 'void':
            body = target + ';'
        else:
            body = 'return ' + target + ';'
        out.append('// %s' % text)
        out.append('%s NYXExportStub%d(%s)\n{\n    %s\n}' % (result, i, params, body))
        out.append('static_assert(std::is_same_v<decltype(&NYXExportStub%d), tNYXExportFn%d>);' % (i, i))
    out.append('} // namespace')
    out.append('')
    out.append('extern void *const NYXExportStubAddresses[] = {')
    for i in range(len(rows)):
        out.append('    reinterpret_cast<void *>(&NYXExportStub%d),' % i)
    out.append('};')
    out.append('extern const unsigned NYXExportStubCount = %d;' % len(rows))
    out.append('')
    return '\n'.join(out)


def main(argv):
    if len(argv) < 2:
        sys.exit(__doc__)
    table = argv[1]
    rows = read_table(table)
    args = argv[2:]
    while args:
        option, path = args[0], args[1]
        args = args[2:]
        if option == '--stubs':
            with open(path, 'w', encoding='ascii') as f:
                f.write(stubs_text(rows, table))
        elif option == '--list':
            with open(path, 'wb') as f:
                f.write(b''.join(text.encode('ascii') + b'\0' for text, _, _, _ in rows))
        elif option == '--header':
            with open(path, 'w', encoding='ascii') as f:
                f.write(header_text(rows))
        elif option == '--check':
            with open(path, encoding='ascii') as f:
                if f.read() != header_text(rows):
                    sys.exit('%s is not the header of %s: run cmake/GenerateExports.py %s --header %s'
                             % (path, table, table, path))
        else:
            sys.exit(__doc__)


if __name__ == '__main__':
    main(sys.argv)
