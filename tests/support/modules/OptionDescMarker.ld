SECTIONS { .wyfrmark : { KEEP(*(.wyfrmark)) } } INSERT AFTER .note.gnu.build-id;
