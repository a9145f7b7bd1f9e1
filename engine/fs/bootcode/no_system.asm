; Boot sector of a FAT volume that carries no operating system (assembled with -DFAT=12, 16 or 32).
;
; Only the jump, the OEM name and everything from the file-system type string on are copied into
; a volume; the BPB in between stays the volume's own, so nothing here may depend on it.
; It says that the disk holds no system, waits for a key and hands the boot back to the BIOS.

        cpu 8086
        bits 16
        org 0x7C00

        jmp short start
        nop
        db "MSWIN4.1"                   ; the OEM name other systems expect of a FAT volume

%if FAT == 32
        times 82 - ($ - $$) db 0        ; BPB and extended BPB of the volume
        db "FAT32   "
%elif FAT == 16
        times 54 - ($ - $$) db 0
        db "FAT16   "
%else
        times 54 - ($ - $$) db 0
        db "FAT12   "
%endif

start:
        cli
        xor ax, ax
        mov ss, ax
        mov sp, 0x7C00
        mov ds, ax
        sti
        cld
        mov si, message
%include "boot_failure.inc"

; Code page 437/850 text: 84h = ä, 81h = ü.
message db 13, 10, "Kein System auf dem Datentr", 0x84, "ger.", 13, 10
        db "Bitte einen Systemdatentr", 0x84, "ger einlegen und eine Taste dr", 0x81, "cken.", 13, 10, 0

        times 510 - ($ - $$) db 0
        dw 0xAA55
