; EBR boot code: 446 bytes in the boot-code area of an extended boot record (or of the MBR).
;
; Entered at 0:7C00h with DL = BIOS disk number. It moves itself to 0:0600h, reads the MBR,
; takes the first entry whose boot indicator is 80h and, when that is an extended partition,
; follows the EBR chain to the first logical drive marked active. The chosen boot sector is read
; to 0:7C00h and entered there with DL unchanged. Every read tries INT 13h extensions first and
; falls back to a CHS read with the start CHS of the entry that points to the sector.

        cpu 386
        bits 16
        org 0x0600

BUFFER          equ 0x7C00              ; every sector is read here
SIGNATURE       equ BUFFER + 510
ENTRIES         equ BUFFER + 446
ATTEMPTS        equ 3
MAX_EBRS        equ 255                 ; a looping chain must not hang the boot

; Scratch cells past the moved copy (never part of a sector on disk).
read_sector_nr  equ 0x0800              ; dword: sector of the current read
read_cx         equ 0x0804              ; word: cylinder-and-sector word of the entry read from
read_head       equ 0x0806              ; byte: head of the entry read from
attempts_left   equ 0x0807              ; byte
ebrs_left       equ 0x0808              ; byte

start:
        cli
        xor ax, ax
        mov ss, ax
        mov sp, BUFFER
        mov ds, ax
        mov es, ax
        sti
        cld
        mov si, BUFFER
        mov di, 0x0600
        mov cx, 256
        rep movsw
        jmp 0:relocated

relocated:
        mov [boot_drive], dl
        xor eax, eax
        mov [current_ebr], eax
        mov byte [ebrs_left], MAX_EBRS
        mov si, mbr_chs - 1             ; the MBR: LBA 0, cylinder 0, head 0, sector 1
        call read_sector

        mov si, ENTRIES                 ; first entry marked exactly 80h
        mov cx, 4
.find_active:
        cmp byte [si], 0x80
        je .found
        add si, 16
        loop .find_active
        jmp bad_table

.found:
        mov eax, [si + 8]
        call is_extended
        jne boot_partition              ; a primary partition: relative start = first sector

        mov [extended_base], eax        ; the first EBR lies at the base itself
.next_ebr:                              ; EAX = EBR sector, SI = entry pointing to it
        dec byte [ebrs_left]
        jz bad_table
        mov [current_ebr], eax
        call read_sector
        mov si, ENTRIES
        cmp byte [si], 0x80
        je .active_logical
        add si, 16                      ; entry 2: the link to the next EBR
        call is_extended
        jne bad_table
        mov eax, [si + 8]
        add eax, [extended_base]
        jmp .next_ebr

.active_logical:
        mov eax, [si + 8]
        add eax, [current_ebr]
        ; fall through

; EAX = the partition's first sector, SI = its entry.
boot_partition:
        call read_sector
        mov dl, [boot_drive]
        jmp 0:BUFFER

; ZF set when the entry at SI has the type of an extended partition.
is_extended:
        cmp byte [si + 4], 0x05
        je .done
        cmp byte [si + 4], 0x0F
.done:
        ret

; Reads sector EAX to 0:7C00h; SI points to the entry whose start CHS locates it (bytes 1-3).
; Returns only when the read succeeded and the sector ends in 55h AAh.
read_sector:
        mov [read_sector_nr], eax
        mov cx, [si + 2]
        mov [read_cx], cx
        mov dh, [si + 1]
        mov [read_head], dh
        mov byte [attempts_left], ATTEMPTS
.attempt:
        mov word [SIGNATURE], 0
        mov ah, 0x41
        mov bx, 0x55AA
        mov dl, [boot_drive]
        int 0x13
        jc .chs
        cmp bx, 0xAA55
        jne .chs
        test cl, 1
        jz .chs
        push dword 0                    ; disk address packet: high half of the start
        push dword [read_sector_nr]     ; low half
        push word 0                     ; buffer segment
        push word BUFFER                ; buffer offset
        push word 1                     ; one sector
        push word 0x10                  ; packet size
        mov si, sp
        mov ah, 0x42
        mov dl, [boot_drive]
        int 0x13
        lea sp, [si + 16]               ; keeps the carry flag
        jmp short .check
.chs:
        mov ax, 0x0201
        mov bx, BUFFER
        mov cx, [read_cx]
        mov dh, [read_head]
        mov dl, [boot_drive]
        int 0x13
.check:
        jc .failed
        cmp word [SIGNATURE], 0xAA55
        je .done
.failed:
        xor ah, ah                      ; reset before the next attempt
        mov dl, [boot_drive]
        int 0x13
        dec byte [attempts_left]
        jnz .attempt
        mov si, msg_load_error
        cmp word [SIGNATURE], 0xAA55
        je fatal
        mov si, msg_no_system
        jmp short fatal
.done:
        ret

bad_table:
        mov si, msg_bad_table
%include "boot_failure.inc"

mbr_chs         db 0, 1, 0              ; head 0; sector 1, cylinder 0 (read as entry bytes 1-3)
msg_bad_table   db "Fehler in Partitionstabelle!", 0
msg_load_error  db "Fehler beim Laden des Betriebssystems!", 0
msg_no_system   db "Betriebssystem fehlt!", 0

boot_drive      db 0
                align 4, db 0
extended_base   dd 0
current_ebr     dd 0

        times 446 - ($ - $$) db 0
