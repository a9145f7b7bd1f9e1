; Stand-in KERNEL.SYS for the FAT12 loader test: checks how it was started and reports through
; the isa-debug-exit port (qemu exits with value x 2 + 1).
;   20h + unit code : started at 0060h:0000h with BL = DL, SS:BP on the boot sector, all sectors
;                     of the file in place; unit code = low nibble of BL, plus 10h for a hard
;                     disk (qemu's exit status has only 8 bits)
;   1 wrong CS, 2 BL differs from DL, 3 SS:BP not on a boot sector, 4 a sector missing or moved
; Every 512-byte block k >= 1 of the file starts with the word k.

        bits 16
        org 0

SECTORS equ 200                         ; 100 KiB: reaches past 0:7C00h and across 64 KiB

DEBUG_EXIT equ 0xF4

start:
        mov al, 1
        mov cx, cs
        cmp cx, 0x0060
        jne report
        mov al, 2
        cmp bl, dl
        jne report
        mov al, 3
        cmp word [ss:bp + 510], 0xAA55
        jne report
        cmp word [ss:bp + 54], "FA"
        jne report

        mov al, 4
        mov cx, 1
.check_sector:
        mov si, cx
        shl si, 5
        add si, 0x0060
        mov ds, si
        cmp [0], cx
        jne report
        inc cx
        cmp cx, SECTORS
        jb .check_sector

        mov al, bl
        and al, 0x0F
        or al, 0x20
        test bl, 0x80
        jz report
        or al, 0x10
report:
        out DEBUG_EXIT, al
.halt:
        hlt
        jmp short .halt

        times 512 - ($ - $$) db 0
%assign k 1
%rep SECTORS - 1
        dw k
        times 510 db k & 0xFF
%assign k k + 1
%endrep
