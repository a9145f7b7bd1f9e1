; placeholder: replaced by the chain walker
bits 16
org 0x600
        int 0x18
        times 446-($-$$) db 0
