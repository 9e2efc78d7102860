/* Places the option area (the input section .wyfropt, 4096 bytes) right after the interpreter name
   at the front of the file, behind 0x80000 bytes of padding: its file offset is then in [0x80000,
   0x400000), where readers look for it. scripts/check-option-area.sh checks every link. */
SECTIONS
{
  .wyfropt :
  {
    . += 0x80000;
    KEEP(*(.wyfropt))
  }
}
INSERT AFTER .interp;
