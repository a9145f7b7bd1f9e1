; Boot sector of a test partition: reports which partition it is through the isa-debug-exit
; port (qemu exits with value x 2 + 1). The test writes the partition's number to byte ID and
; the BIOS unit it must be started with to byte UNIT; a wrong DL reports 7Fh instead.

        bits 16
        org 0x7C00

ID      equ 0x7C00 + 0x1F0
UNIT    equ 0x7C00 + 0x1F1

        xor ax, ax
        mov ds, ax
        mov al, [ID]
        cmp dl, [UNIT]
        je .report
        mov al, 0x7F
.report:
        out 0xF4, al
.halt:
        hlt
        jmp short .halt

        times 510 - ($ - $$) db 0
        dw 0xAA55
