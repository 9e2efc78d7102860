/* Places the option area (the input section .wyfropt, 4096 bytes) right after the interpreter name at
   the front of the file, behind a section of 0x80000 zero bytes: its file offset is then in
   [0x80000, 0x400000), where readers look for it, and the .wyfropt section readelf lists is exactly the
   area. scripts/check-option-area.sh checks every link. */
SECTIONS
{
  .wyfropt.pad :
  {
    BYTE(0);
    . += 0x80000 - 1;
  }
  .wyfropt : ALIGN(16)
  {
    KEEP(*(.wyfropt))
  }
}
INSERT AFTER .interp;
