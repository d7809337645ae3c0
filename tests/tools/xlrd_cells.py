#!/usr/bin/python3
"""Reads the first sheet of an .xls workbook with xlrd and prints it as JSON: every text and
number cell, the number of rows, and whatever xlrd complained about while reading (its log and
Python warnings)."""
import io
import json
import sys
import warnings

import xlrd

log = io.StringIO()
with warnings.catch_warnings(record=True) as caught:
    warnings.simplefilter("always")
    try:
        book = xlrd.open_workbook(sys.argv[1], logfile=log, verbosity=0)
        sheet = book.sheet_by_index(0)
    except Exception as e:  # noqa: BLE001 - any failure to open is the finding
        print(json.dumps({"problems": "cannot open: %s" % e, "cells": [], "rows": 0}))
        sys.exit(0)
    cells = []
    for r in range(sheet.nrows):
        for c in range(sheet.ncols):
            cell = sheet.cell(r, c)
            if cell.ctype == xlrd.XL_CELL_TEXT:
                cells.append([r, c, "text", cell.value])
            elif cell.ctype == xlrd.XL_CELL_NUMBER:
                cells.append([r, c, "number", cell.value])
            elif cell.ctype not in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
                cells.append([r, c, "other", repr(cell.value)])
problems = log.getvalue() + "".join("%s\n" % w.message for w in caught)
print(json.dumps({"problems": problems, "cells": cells, "rows": sheet.nrows}, ensure_ascii=False))
