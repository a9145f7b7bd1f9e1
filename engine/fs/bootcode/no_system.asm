; placeholder
bits 16
org 0x7c00
        jmp short $+2
        nop
        times 510-($-$$) db 0
        dw 0xaa55
